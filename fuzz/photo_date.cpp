// Photo files as the batch rename reads their capture dates: any bytes in any of the five
// containers end in a date of the allowed ranges or in none, never in a fault.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "tools/photo_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto date = quillon::tools::photo_date_of_bytes({data, size});
    if (date) {
        QUILLON_FUZZ_CHECK(date->year >= 1 && date->year <= 9999);
        QUILLON_FUZZ_CHECK(date->month >= 1 && date->month <= 12);
        QUILLON_FUZZ_CHECK(date->day >= 1 && date->day <= 31);
        QUILLON_FUZZ_CHECK(date->hour <= 99 && date->minute <= 99);
    }
    return 0;
}
