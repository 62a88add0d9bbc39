#!/usr/bin/env python3
# Captures the fixture streams of the terminal emulator's tests from real programs on a
# pseudo-terminal of 80x24 with TERM=xterm-256color. Run by hand; the tests read the files.
import fcntl, os, pty, struct, subprocess, sys, termios, time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, keys, out_name, cwd):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        env = {"TERM": "xterm-256color", "PATH": "/usr/bin:/bin", "HOME": cwd, "LANG": "C.UTF-8", "LESSHISTFILE": "-"}
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    data = b""

    def drain(seconds):
        nonlocal data
        end = time.time() + seconds
        while time.time() < end:
            try:
                import select
                r, _, _ = select.select([fd], [], [], 0.05)
                if r:
                    chunk = os.read(fd, 65536)
                    if not chunk:
                        return
                    data += chunk
            except OSError:
                return

    drain(1.0)
    for k in keys:
        os.write(fd, k)
        drain(0.5)
    drain(0.5)
    os.waitpid(pid, 0)
    with open(os.path.join(HERE, out_name), "wb") as f:
        f.write(data)


def tput(*args):
    return subprocess.run(["tput", *args], capture_output=True, env={"TERM": "xterm-256color"}).stdout


def main():
    work = "/tmp/quillon-term-capture"
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "lines.txt"), "w") as f:
        for i in range(1, 101):
            f.write(f"line {i:03d} of the pager fixture\n")
    with open(os.path.join(work, "hello.c"), "w") as f:
        f.write('#include <stdio.h>\n\n/* greeting */\nint main(void) {\n    printf("hello\\n");\n    return 0;\n}\n')
    run(["less", "lines.txt"], [b" ", b"q"], "less.bin", work)
    run(["vim", "-u", "NONE", "-N", "-c", "syntax on", "hello.c"], [b"jjA // end\x1b", b":q!\r"], "vim.bin", work)

    s = b"".join([
        tput("clear"), b"prompt$ ", tput("setaf", "1"), tput("bold"), b"red bold", tput("sgr0"), b"\r\n",
        tput("setaf", "196"), tput("setab", "4"), b"idx", tput("sgr0"), tput("smul"), b"ul", tput("rmul"),
        tput("dim"), tput("sitm"), b"di", tput("sgr0"), b"\r\n",
        tput("smacs"), b"lqqk", tput("rmacs"), b"\r\n",
        b"abcdefgh", tput("hpa", "2"), tput("ich", "3"), tput("cuf", "4"), tput("dch", "1"), b"\r\n",
        tput("sc"), tput("cup", "10", "10"), b"far", tput("rc"), b"X",
        tput("smkx"), tput("civis"),
        tput("smcup"), b"on the alternate screen", tput("rmcup"),
    ])
    with open(os.path.join(HERE, "tput.bin"), "wb") as f:
        f.write(s)


if __name__ == "__main__":
    sys.exit(main())
