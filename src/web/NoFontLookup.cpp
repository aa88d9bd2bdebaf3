// The browser has no fontconfig and no FreeType: faces are not looked up by
// name here. The credit line's face comes rendered in the data file
// (TTextFace::Deserialize) and is handed to the canvas with UseFace, so
// nothing asks for a lookup; should anything do so, it gets no face, as the
// native build does when no font is installed.
#include "Text.h"

namespace kvvn::render {

std::unique_ptr<TTextFace> TTextFace::Open(const std::string& Family, int /*Points*/, std::string& Error) {
  Error = "no font lookup in the browser build for \"" + Family + "\"";
  return nullptr;
}

}  // namespace kvvn::render
