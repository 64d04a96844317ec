#include "server/core/setting/system/xml.h"

#include <expat.h>

#include "server/core/generic/duration.h"

namespace server::core::setting::system {

namespace {

struct XMLScan {
  XML_Parser parser = nullptr;
  int depth = 0;
  bool done = false;  // the first element has ended
};

void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char**) { ++static_cast<XMLScan*>(data)->depth; }

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto* scan = static_cast<XMLScan*>(data);
  if (--scan->depth == 0) {
    scan->done = true;
    XML_StopParser(scan->parser, XML_FALSE);
  }
}

}  // namespace

base::Result<void> CheckXMLSyntax(std::string_view text) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                       &XML_ParserFree);
  if (!parser) return base::Fail("XML syntax error: out of memory");
  XMLScan scan;
  scan.parser = parser.get();
  XML_SetUserData(parser.get(), &scan);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  // Fed in pieces so that a very long text cannot overflow expat's int length.
  constexpr size_t kChunk = 1 << 20;
  size_t at = 0;
  do {
    const size_t n = std::min(kChunk, text.size() - at);
    const bool last = at + n == text.size();
    const XML_Status st = XML_Parse(parser.get(), text.data() + at, static_cast<int>(n), last);
    if (scan.done) return {};
    if (st == XML_STATUS_ERROR) {
      return base::Fail("XML syntax error on line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
    at += n;
  } while (at < text.size());
  if (scan.done) return {};
  return base::Fail("XML syntax error on line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                    ": unexpected EOF");
}

}  // namespace server::core::setting::system

namespace base::json {

using server::core::setting::system::XML;

Result<void> Codec<XML>::Read(Reader& r, XML& v, DecodeState&) {
  auto text = server::core::generic::StringFromJSON(r);
  if (!text) return Fail(text.error());
  if (!text->empty()) {
    if (auto r = server::core::setting::system::CheckXMLSyntax(*text); !r) {
      return Fail(Wrap("not a valid xml syntax", r.error()));
    }
  }
  v = XML(std::move(*text));
  return {};
}

}  // namespace base::json
