// The two names of bionic's property interface that the platform code uses: Debian packages
// no header for them. Device builds use the NDK's own header.
#pragma once

#define PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif
int __system_property_get(const char* name, char* value);
#ifdef __cplusplus
}
#endif
