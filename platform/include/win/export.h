// Calling-convention and export markers. On Linux there is one calling
// convention, so WINAPI and friends are empty; what matters is which names
// leave a shared object.
#pragma once

#define KEMARO_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define KEMARO_EXTERN_C extern "C"
#else
#define KEMARO_EXTERN_C
#endif

// A function of the platform layer: exported from libplatform.so under its
// Windows name.
#define WINBASEAPI KEMARO_EXTERN_C KEMARO_EXPORT

// A function a deliverable exports under the name the system gives it.
#define KEMARO_API KEMARO_EXTERN_C KEMARO_EXPORT

#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE
#define __stdcall
#define __cdecl
#define FAR
#define NEAR
#define IN
#define OUT
#define OPTIONAL
