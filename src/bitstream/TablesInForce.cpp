/*
 * Picks each field's matrices and AC codes: its own where the host's load flag for that field is
 * set, otherwise the common ones. TakeHostMatrices caches the matrix pointers, which Tables and
 * Coding hand out unless a switched matrix overrides them; the AC tables are read from the host's
 * record at each call.
 */
#include "bitstream/TablesInForce.h"

namespace quarn_ostel_zi4dov_encoder {

void TablesInForce::TakeHostMatrices() {
  const ExtensionAndUserData& host = *context_.picture.extension;
  for (uint32_t f = 0; f < kMaxFields; ++f) {
    hostLuma_[f] = host.loadPictureIntraQuantiserMatrix[f] ? host.pictureIntraQuantiserMatrix[f]
                                                           : host.intraQuantiserMatrix;
    hostChroma_[f] = host.loadPictureChromaIntraQuantiserMatrix[f]
                         ? host.pictureChromaIntraQuantiserMatrix[f]
                         : host.chromaIntraQuantiserMatrix;
  }
  // RGB quantises every component by the luma choice, whatever chroma matrices the host gave.
  if (context_.format.isRGB) hostChroma_ = hostLuma_;
  switched_ = nullptr;
}

void TablesInForce::KeepSwitch() const {
  if (!switched_) return;
  ExtensionAndUserData& host = *context_.picture.extension;
  // The load flags stay as they are, so the common and the per-field pointers must both change for
  // the next TakeHostMatrices to find the switch either way.
  host.intraQuantiserMatrix = host.chromaIntraQuantiserMatrix = switched_;
  for (uint32_t f = 0; f < kMaxFields; ++f) {
    host.pictureIntraQuantiserMatrix[f] = host.pictureChromaIntraQuantiserMatrix[f] = switched_;
  }
}

FieldTables TablesInForce::Tables(uint32_t field) const {
  const ExtensionAndUserData& host = *context_.picture.extension;
  return {
      .lumaMatrix = switched_ ? switched_ : hostLuma_[field],
      .chromaMatrix = switched_ ? switched_ : hostChroma_[field],
      .acVlcTables =
          host.loadPictureAcVlcTables[field] ? host.pictureAcVlcTables[field] : host.acVlcTables,
  };
}

FieldCoding TablesInForce::Coding(uint32_t field, FieldCodingParameters parameters) const {
  // The same flag as in Tables, so that the codes match the acVlcTables returned beside them.
  const bool ownCodes = context_.picture.extension->loadPictureAcVlcTables[field];
  return {parameters, Tables(field), ownCodes ? &codeTables_.field[field] : &codeTables_.sequence};
}

}  // namespace quarn_ostel_zi4dov_encoder
