// The one way this program includes the Windows API: without the min and max macros (they
// break std::min and std::max) and without its rarely used parts. Included inside #ifdef _WIN32.
#pragma once

#ifndef NOMINMAX  // the compiler may define it already
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
