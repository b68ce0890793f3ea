#include <cstdio>
#include <string>
#include <vector>

#include "package.h"

#ifdef CASEGEN_HAVE_HPDF
#include <hpdf.h>

#include "loaded_functions.h"
#endif

namespace casegen {
namespace {

// A bound as plain text: the powers of two by name.
std::string PlainNumber(std::int64_t number) {
  if (number == INT64_MIN) return "-2^63";
  if (number == INT64_MAX) return "2^63 - 1";
  return std::to_string(number);
}

// The statement as headed paragraphs of plain ASCII, which the PDF's
// standard font shows as it stands; a heading of "" continues the last
// section, and an example's lines are kept as they are.
struct Paragraph {
  std::string heading;
  std::string text;
  bool verbatim = false;
};

std::vector<Paragraph> PlainStatement(const ProblemDescription& problem) {
  const char* const seconds =
      problem.options.time_limit_ms == 1000 ? " second" : " seconds";
  // Seconds without trailing zeros: "1", "2.5".
  char limit[32];
  std::snprintf(limit, sizeof limit, "%lld.%03lld",
                static_cast<long long>(problem.options.time_limit_ms / 1000),
                static_cast<long long>(problem.options.time_limit_ms % 1000));
  std::string shown_limit = limit;
  while (shown_limit.back() == '0') shown_limit.pop_back();
  if (shown_limit.back() == '.') shown_limit.pop_back();
  std::vector<Paragraph> text = {
      {"", "Time limit: " + shown_limit + seconds + ". Memory limit: " +
               std::to_string(problem.options.memory_mib) + " MiB."},
      {"", "(The story goes here; the formal part below stays as it is.)"},
      {"",
       "You are given n positive integers a_1, a_2, ..., a_n and a limit "
       "L. Count the non-empty contiguous stretches a_i, a_(i+1), ..., "
       "a_j (1 <= i <= j <= n) whose sum a_i + a_(i+1) + ... + a_j is at "
       "most L. As the count may be large, print it modulo 10^9 + 7."},
      {"Input",
       "The first line holds two integers, n and L, separated by one space. "
       "Where n >= 1, a second line holds the n integers a_1, ..., a_n, "
       "separated by single spaces; where n <= 0 there are no values and no "
       "second line. Every line ends in a line feed."},
      {"", PlainNumber(problem.constraints.count.lo) +
               " <= n <= " + PlainNumber(problem.constraints.count.hi) + ";  " +
               PlainNumber(problem.constraints.value.lo) +
               " <= a_k <= " + PlainNumber(problem.constraints.value.hi) +
               ";  " + PlainNumber(problem.constraints.limit.lo) +
               " <= L <= " + PlainNumber(problem.constraints.limit.hi) + "."},
      {"Output",
       "One line holding the number of non-empty contiguous stretches whose "
       "sum is at most L, modulo 10^9 + 7 = 1000000007."},
  };
  for (std::size_t k = 0; k < problem.examples.size(); ++k) {
    const std::string number = std::to_string(k + 1);
    text.push_back({"Sample input " + number, problem.examples[k].input, true});
    text.push_back(
        {"Sample output " + number, problem.examples[k].answer, true});
  }
  return text;
}

#ifdef CASEGEN_HAVE_HPDF

// The libhpdf functions this file calls, loaded by the first statement a
// run writes: a run that writes none does not load libhpdf (nor libpng,
// which it needs).
// clang-format off
#define CASEGEN_HPDF_FUNCTIONS(X)\
  X(HPDF_AddPage)              \
  X(HPDF_Free)                 \
  X(HPDF_GetFont)              \
  X(HPDF_GetStreamSize)        \
  X(HPDF_New)                  \
  X(HPDF_Page_BeginText)       \
  X(HPDF_Page_EndText)         \
  X(HPDF_Page_GetHeight)       \
  X(HPDF_Page_GetWidth)        \
  X(HPDF_Page_MeasureText)     \
  X(HPDF_Page_SetFontAndSize)  \
  X(HPDF_Page_SetSize)         \
  X(HPDF_Page_TextOut)         \
  X(HPDF_ReadFromStream)       \
  X(HPDF_ResetStream)          \
  X(HPDF_SaveToStream)         \
  X(HPDF_SetCompressionMode)
// clang-format on

struct PdfFunctions {
#define CASEGEN_HPDF_FIELD(name) decltype(&::name) name = nullptr;
  CASEGEN_HPDF_FUNCTIONS(CASEGEN_HPDF_FIELD)
#undef CASEGEN_HPDF_FIELD
};

// The functions, loaded once a run; null where the library (the soname
// the build found, CASEGEN_HPDF_SONAME) cannot be loaded or lacks one of them,
// with the reason in *reason.
const PdfFunctions* Pdf(std::string* reason) {
  static PdfFunctions functions;
  static std::string failure;
#define CASEGEN_HPDF_SLOT(name) {#name, &functions.name},
  static const bool loaded =
      LoadFunctions(CASEGEN_HPDF_SONAME, "PDF",
                    {CASEGEN_HPDF_FUNCTIONS(CASEGEN_HPDF_SLOT)}, &failure);
#undef CASEGEN_HPDF_SLOT
  if (!loaded) *reason = failure;
  return loaded ? &functions : nullptr;
}

void Ignore(HPDF_STATUS, HPDF_STATUS, void*) {}

// Lays the paragraphs out on A4 pages, wrapped at the margins.
class Layout {
 public:
  Layout(const PdfFunctions& h, HPDF_Doc pdf) : h_(h), pdf_(pdf) {
    regular_ = h_.HPDF_GetFont(pdf, "Helvetica", nullptr);
    bold_ = h_.HPDF_GetFont(pdf, "Helvetica-Bold", nullptr);
    fixed_ = h_.HPDF_GetFont(pdf, "Courier", nullptr);
    NewPage();
  }

  void Line(HPDF_Font font, float size, const std::string& text) {
    if (y_ - size * 1.4f < kMargin) NewPage();
    y_ -= size * 1.4f;
    h_.HPDF_Page_BeginText(page_);
    h_.HPDF_Page_SetFontAndSize(page_, font, size);
    h_.HPDF_Page_TextOut(page_, kMargin, y_, text.c_str());
    h_.HPDF_Page_EndText(page_);
  }

  // `text` wrapped at word boundaries to the width between the margins.
  void Wrapped(HPDF_Font font, float size, const std::string& text) {
    h_.HPDF_Page_SetFontAndSize(page_, font, size);
    std::size_t at = 0;
    while (at < text.size()) {
      const std::string rest = text.substr(at);
      HPDF_REAL width = 0;
      HPDF_UINT fits = h_.HPDF_Page_MeasureText(page_, rest.c_str(), Width(),
                                                HPDF_TRUE, &width);
      if (fits == 0) {
        fits = h_.HPDF_Page_MeasureText(page_, rest.c_str(), Width(),
                                        HPDF_FALSE, &width);
      }
      if (fits == 0) fits = 1;
      std::string line = rest.substr(0, fits);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      Line(font, size, line);
      at += fits;
      while (at < text.size() && text[at] == ' ') ++at;
    }
  }

  void Gap(float points) { y_ -= points; }

  HPDF_Font regular() const { return regular_; }
  HPDF_Font bold() const { return bold_; }
  HPDF_Font fixed() const { return fixed_; }

 private:
  static constexpr float kMargin = 56;

  float Width() const { return h_.HPDF_Page_GetWidth(page_) - 2 * kMargin; }

  void NewPage() {
    page_ = h_.HPDF_AddPage(pdf_);
    h_.HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    y_ = h_.HPDF_Page_GetHeight(page_) - kMargin;
  }

  const PdfFunctions& h_;
  HPDF_Doc pdf_;
  HPDF_Page page_ = nullptr;
  HPDF_Font regular_, bold_, fixed_;
  float y_ = 0;
};

#endif  // CASEGEN_HAVE_HPDF

}  // namespace

Status StatementPdf(const ProblemDescription& problem, std::string* pdf_bytes) {
#ifdef CASEGEN_HAVE_HPDF
  std::string reason;
  const PdfFunctions* const h = Pdf(&reason);
  if (h == nullptr) return Status::IoError(reason);
  HPDF_Doc pdf = h->HPDF_New(Ignore, nullptr);
  if (pdf == nullptr) return Status::IoError("cannot make the statement PDF");
  h->HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  {
    Layout layout(*h, pdf);
    layout.Line(layout.bold(), 18, problem.options.title);
    layout.Gap(6);
    for (const Paragraph& paragraph : PlainStatement(problem)) {
      if (!paragraph.heading.empty()) {
        layout.Gap(6);
        layout.Line(layout.bold(), 13, paragraph.heading);
      }
      if (!paragraph.verbatim) {
        layout.Wrapped(layout.regular(), 11, paragraph.text);
        layout.Gap(4);
        continue;
      }
      std::size_t at = 0;
      while (at < paragraph.text.size()) {
        std::size_t end = paragraph.text.find('\n', at);
        if (end == std::string::npos) end = paragraph.text.size();
        layout.Wrapped(layout.fixed(), 10, paragraph.text.substr(at, end - at));
        at = end + 1;
      }
    }
  }
  std::string bytes;
  if (h->HPDF_SaveToStream(pdf) == HPDF_OK) {
    bytes.resize(h->HPDF_GetStreamSize(pdf));
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    h->HPDF_ResetStream(pdf);
    const HPDF_STATUS read = h->HPDF_ReadFromStream(
        pdf, reinterpret_cast<HPDF_BYTE*>(&bytes[0]), &size);
    if (read != HPDF_OK && read != HPDF_STREAM_EOF) size = 0;
    bytes.resize(size);
  }
  h->HPDF_Free(pdf);
  if (bytes.empty()) return Status::IoError("cannot make the statement PDF");
  *pdf_bytes = std::move(bytes);
  return Status();
#else
  (void)problem;
  (void)pdf_bytes;
  (void)PlainStatement;
  return Status::IoError(
      "this build has no PDF library (none is packaged for it)");
#endif
}

}  // namespace casegen
