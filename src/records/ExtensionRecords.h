// How the encoder's own ExtensionAndUserData is made, checked and kept up to date. In that record
// every flag is a proper bool, the sequence-level matrices and tables are never null, and no flag
// or length stands without its pointer.
//
// The functions that read the host's memory may be left by a jump from a fault handler, so they
// allocate nothing and hold no object with a destructor.
#pragma once

#include <cstdint>

#include "mp4enc/Records.h"
#include "records/FormatRecord.h"

namespace quarn_ostel_zi4dov_encoder {

/// The standard's matrices and tables, sent in the sequence headers.
ExtensionAndUserData MakeStandardExtensionAndUserData();

/// For a host that gives no record: every field sends and uses the matrices of a FormatTable row.
/// A row beyond the table gives null matrices.
ExtensionAndUserData MakeDefaultExtensionAndUserData(uint32_t row);

/// The encoder's copy of the record given at initialisation. Null sequence-level matrices and
/// tables become the standard's; any other flag or length without its pointer is cleared. A flag
/// counts as set only when its byte is 1.
ExtensionAndUserData AdoptExtensionAndUserData(const ExtensionAndUserData& host);

/// Whether every matrix and table set that the format would use or send is usable, and no user
/// data that it would send hold the zeros of a start code.
bool IsUsableExtension(const ExtensionAndUserData& adopted, const FormatRecord& format);

/// The most bytes that a picture may take: the size of its output buffer, or what a size word can
/// report.
inline constexpr uint64_t kLargestPicture = UINT32_MAX;

/// Merges the per-field entries that a picture's record holds, if there is one; nothing is ever
/// cleared. Returns kOk, or kInvalidExtensionAndUserData at the first flagged entry that is null,
/// or, for a field that the format has, at the first user data with the zeros of a start code or
/// unusable matrix or table set. The entries before that one stay merged. User data too long for
/// `outputBytes` are merged unread, since the picture cannot take them.
int CopyPictureExtensionAndUserData(const ExtensionAndUserData* picture,
                                    ExtensionAndUserData* merged, const FormatRecord& format,
                                    uint64_t outputBytes = kLargestPicture);

}  // namespace quarn_ostel_zi4dov_encoder
