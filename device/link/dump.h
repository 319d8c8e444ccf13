// Frame dumps of the SP link. While an exchange carries secrets, dumps show only the
// length and "**", so key material and PIN blocks never reach the log in clear.
#pragma once
#include "tarvix/types.h"

namespace sp {

// Titled hex dump (debug level 2), or "[Len=n]title" and "**" while secrets are on the link.
void dumpFrame(const char* title, const u8* data, s32 length);
// Untitled dump (debug level 1), with the same secrecy rule.
void dumpBytes(const u8* data, s32 length);

bool secretsOnLink();

// Marks the link as carrying secrets for the lifetime of the object (nests).
class SecretScope {
public:
    explicit SecretScope(bool secret);
    ~SecretScope();
    SecretScope(const SecretScope&) = delete;
    SecretScope& operator=(const SecretScope&) = delete;

private:
    bool secret_;
};

}  // namespace sp
