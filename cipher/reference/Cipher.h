// The cipher engine in one include: matrix swirl, keystream and mixing.
#pragma once

#include "ByteString.h"
#include "Colour.h"
#include "Keystream.h"
#include "KeystreamMixing.h"
#include "MatrixGeometry.h"
#include "SwirlDecode.h"
#include "SwirlEncode.h"
