# A display profile of linear light: sRGB's primaries and white point with
# a tone curve of gamma 1.0. Printed through it, a colour of a document is
# read as linear and comes out much lighter (128 becomes about 188), so a
# job that used it is plain to see.
description Kemaro linear RGB test profile
white 0.3127 0.3290
red 0.64 0.33
green 0.30 0.60
blue 0.15 0.06
gamma 1.0
