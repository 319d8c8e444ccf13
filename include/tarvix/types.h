/* Fixed-width types and the export marker of the device library and the kernel. */
#pragma once
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;

#if defined(__GNUC__)
#define TARVIX_API __attribute__((visibility("default")))
#else
#define TARVIX_API
#endif

#ifdef __cplusplus
#define TARVIX_BEGIN_DECLS extern "C" {
#define TARVIX_END_DECLS }
#else
#define TARVIX_BEGIN_DECLS
#define TARVIX_END_DECLS
#endif
