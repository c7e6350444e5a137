// The cipher engine in one include: matrix swirl, keystream, mixing and the block rule.
#pragma once

#include "ByteString.h"
#include "Colour.h"
#include "Keystream.h"
#include "KeystreamMixing.h"
#include "MatrixGeometry.h"
#include "ReferenceBlock.h"
#include "SwirlDecode.h"
#include "SwirlEncode.h"
