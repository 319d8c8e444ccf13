/* Both error tables seen from C: the texts a C caller gets, for the test to compare. */
#include "nalvo/errors.h"
#include "tarvix/errors.h"

const char* errors_c_device_text(int code);
const char* errors_c_kernel_text(int code);

const char* errors_c_device_text(int code) { return tarvix_error_text(code); }
const char* errors_c_kernel_text(int code) { return nalvo_error_text(code); }
