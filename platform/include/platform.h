// Everything the platform layer offers to the library and to client programs.
#pragma once

#include "afx_framework.h"
#include "win_com.h"
#include "win_gdi.h"
#include "win_kernel.h"
#include "win_types.h"
