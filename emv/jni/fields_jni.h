// Field conversion between the host's data objects and the kernel's records. Every routine looks
// its field up by name on the class it is given; a missing field, a null String or a read that
// raises a Java exception leaves the target unchanged (the exception cleared) and counts as length 0.
// Nothing is written past a target's width: longer values are cut.
#pragma once
#include <jni.h>

#include <cstddef>

#include "tarvix/types.h"

namespace emvjni {

// One object's or class's fields: cls is the class the fields are looked up on, obj the instance
// (null for static fields).
struct Fields {
    JNIEnv* env;
    jclass cls;
    jobject obj;
};

// "B" and "I" fields.
void jbyteToNative(const Fields& f, const char* name, u8* out);
void jintToNative(const Fields& f, const char* name, s32* out);
// Hexadecimal text packed into at most width bytes; returns the bytes written.
std::size_t jstringToNative(const Fields& f, const char* name, u8* out, std::size_t width);
// The text's UTF-8 bytes, at most width; returns the bytes written.
std::size_t jstringAscToNative(const Fields& f, const char* name, u8* out, std::size_t width);

// Upper-case hexadecimal text of n bytes (at most 149) into a String field; false when it failed.
bool NativeTojstring(const Fields& f, const char* name, const u8* data, std::size_t n);
bool NativeTojbyte(const Fields& f, const char* name, u8 value);

// Hexadecimal text to bytes: pairs of characters, without validation (a character up to '9' gives
// its low four bits, any other its upper-case code minus 55). Returns min(n / 2, width).
std::size_t hexToChar(const jchar* text, std::size_t n, u8* out, std::size_t width);

// A Java String from bytes taken as Latin-1, so card data of any value makes a valid string.
jstring latin1String(JNIEnv* env, const char* text, std::size_t n);
// Stores s into element 0 of a String[]; false for a null or empty array or a failed store.
bool setFirst(JNIEnv* env, jobjectArray array, jstring s);

// Zeroes the first n bytes of a byte[] (material the host must not keep).
void zeroArray(JNIEnv* env, jbyteArray array, std::size_t n);

}  // namespace emvjni
