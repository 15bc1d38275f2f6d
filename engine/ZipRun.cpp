/*
 * Defined out of line so the types held by the unique_ptr members are complete here.
 */
#include "ZipRun.h"

#include "EntryPacker.h"
#include "ZipWriterOutput.h"
#include "crypto/AesCipher.h"
#include "deflate/Deflater.h"

namespace movrel {

TZipRun::TZipRun() = default;

TZipRun::~TZipRun() = default;

}  // namespace movrel
