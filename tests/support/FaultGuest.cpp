// A loadable library around the fault translation, for the test that unloads it.
#include "support/platform/FaultTranslation.h"

/// Returns whether `body` faulted.
extern "C" [[gnu::visibility("default")]] bool RunInGuest(void (*body)()) {
  using namespace quarn_ostel_zi4dov_codec;
  InstallSeTranslator();
  try {
    TranslateFaults(body);
    return false;
  } catch (const CWin32Exception&) {
    return true;
  }
}
