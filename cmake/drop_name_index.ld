/* Debug builds keep their debug information in a .dwo file beside each object. The
   objects still carry GCC's index of every name they define, which gdb only uses to start
   faster; copied into each of the many test programs it made up most of their size, so
   the link leaves it out. */
SECTIONS {
  /DISCARD/ : { *(.debug_gnu_pubnames) *(.debug_gnu_pubtypes) }
} INSERT AFTER .text;
