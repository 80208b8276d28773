// The blts and paths the DDI hands the driver for the device surface,
// turned into PCL XL: fills, images with their ROP, and paths.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include "pdev.h"

BOOL DrawBlt(Pdev* pdev, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
             RECTL* destination, RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
             POINTL* brushOrigin, ROP4 rop4);
