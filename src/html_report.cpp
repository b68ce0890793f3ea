#include "html_report.h"

#include <algorithm>
#include <cstdio>

#include "platform.h"
#include "sys_status.h"
#include "text.h"

namespace casegen {

std::string HtmlEscaped(std::string_view text) {
  std::string html;
  html.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') ||
            c == '\x7f') {
          html += "&#xFFFD;";
        } else {
          html += c;
        }
    }
  }
  return html;
}

namespace {

// The style of both pages: the verdicts' colours are those judges show.
constexpr char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin-bottom:1.5em}"
    "th,td{border:1px solid #bbb;padding:2px 6px;text-align:right;"
    "vertical-align:middle}"
    "th{background:#eee}"
    "th.name,td.name{text-align:left}"
    "td.yes,td.caught{background:#c6efce}"
    "td.no{background:#ffc7ce}"
    "td.past{background:#ffeb9c}"
    "td.uncertain{background:#ffeb9c}"
    "td.AC{background:#c6efce;color:#006100}"
    "td.WA{background:#ffc7ce;color:#9c0006}"
    "td.TLE{background:#cfe2ff;color:#084298}"
    "td.MLE{background:#e2d9f3;color:#432874}"
    "td.OLE{background:#ffe5d0;color:#984c0c}"
    "td.RE{background:#f7d6e6;color:#801f4f}"
    "svg rect{fill:#4a7bb7}"
    "svg line{stroke:#888;stroke-width:1}";

// The page up to its body's first heading.
std::string PageStart(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
         "charset=\"utf-8\">\n<title>" +
         HtmlEscaped(title) + "</title>\n<style>" + kStyle +
         "</style>\n</head>\n<body>\n<h1>" + HtmlEscaped(title) + "</h1>\n";
}

constexpr char kPageEnd[] = "</body>\n</html>\n";

// A row of cells, the first a name, each of `classes` (where not empty)
// the class of its cell.
std::string Row(const std::vector<std::string>& cells, const char* cell,
                const std::vector<std::string>& classes = {}) {
  std::string html = "<tr>";
  for (std::size_t c = 0; c < cells.size(); ++c) {
    std::string names = c == 0 ? "name" : "";
    if (c < classes.size() && !classes[c].empty()) {
      names += (names.empty() ? "" : " ") + classes[c];
    }
    html += std::string("<") + cell +
            (names.empty() ? "" : " class=\"" + names + "\"") + ">" +
            HtmlEscaped(cells[c]) + "</" + cell + ">";
  }
  return html + "</tr>\n";
}

// The histogram's bars: one for each length in bits, kBarWidth wide and at
// most kBarHeight high.
constexpr int kBarWidth = 3;
constexpr int kBarHeight = 32;
constexpr int kLengths = 63;  // a value is below 2^63

// A case's values by their length in bits, from 1 to kLengths, as bars
// scaled to the tallest; each bar's title says what it holds.
std::string Histogram(const std::string& number,
                      const std::array<std::uint64_t, 64>& lengths) {
  const std::uint64_t tallest =
      *std::max_element(lengths.begin(), lengths.end());
  const int width = kBarWidth * kLengths;
  std::string svg = "<svg width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(kBarHeight + 1) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " +
                    std::to_string(kBarHeight + 1) +
                    "\" role=\"img\"><title>case " + HtmlEscaped(number) +
                    ": its values by their length in bits, 1 to " +
                    std::to_string(kLengths) + "</title>";
  for (int bits = 1; bits <= kLengths; ++bits) {
    const std::uint64_t n = lengths[static_cast<std::size_t>(bits)];
    if (n == 0) continue;
    // At least one pixel high, so that a single value shows.
    const int height =
        std::max<int>(1, static_cast<int>(static_cast<unsigned __int128>(n) *
                                          kBarHeight / tallest));
    svg += "<rect x=\"" + std::to_string((bits - 1) * kBarWidth) + "\" y=\"" +
           std::to_string(kBarHeight - height) + "\" width=\"" +
           std::to_string(kBarWidth) + "\" height=\"" + std::to_string(height) +
           "\"><title>" + std::to_string(n) + (n == 1 ? " value" : " values") +
           " of " + std::to_string(bits) + (bits == 1 ? " bit" : " bits") +
           "</title></rect>";
  }
  svg += "<line x1=\"0\" y1=\"" + std::to_string(kBarHeight) + ".5\" x2=\"" +
         std::to_string(width) + "\" y2=\"" + std::to_string(kBarHeight) +
         ".5\"/></svg>";
  return svg;
}

// The mistakes by cases: a row for each mistake, a cell for each case,
// marked where the case catches it (and "?" where it may); the case
// table's last column lists the mistakes each case catches.
std::string MistakesByCases(const ReportFindings& findings) {
  std::string html =
      "<table class=\"mistakes\">\n<tr><th class=\"name\">"
      "mistake</th>";
  for (std::size_t r = 1; r < findings.cases.size(); ++r) {
    html += "<th>" + HtmlEscaped(findings.cases[r][0]) + "</th>";
  }
  html += "<th class=\"name\">caught_by</th></tr>\n";
  for (std::size_t m = 1; m < findings.mistakes.size(); ++m) {
    const std::string& name = findings.mistakes[m][0];
    html += "<tr><td class=\"name\">" + HtmlEscaped(name) + "</td>";
    for (std::size_t r = 1; r < findings.cases.size(); ++r) {
      const std::string& catches = findings.cases[r].back();
      bool caught = false, uncertain = false;
      std::size_t at = 0;
      while (at <= catches.size()) {
        std::size_t comma = catches.find(',', at);
        if (comma == std::string::npos) comma = catches.size();
        const std::string one = catches.substr(at, comma - at);
        caught = caught || one == name;
        uncertain = uncertain || one == name + "?";
        at = comma + 1;
      }
      html += caught      ? "<td class=\"caught\">&#x2713;</td>"
              : uncertain ? "<td class=\"uncertain\">?</td>"
                          : "<td></td>";
    }
    html += "<td class=\"name\">" + HtmlEscaped(findings.mistakes[m].back()) +
            "</td></tr>\n";
  }
  return html + "</table>\n";
}

const char* ReachName(Reach reach) {
  switch (reach) {
    case Reach::kYes:
      return "yes";
    case Reach::kNo:
      return "no";
    case Reach::kPast:
      break;
  }
  return "past";
}

}  // namespace

std::string ReportPage(const ReportFindings& findings,
                       const std::vector<std::string>& warnings,
                       const std::string& heading) {
  std::string html = PageStart("casegen --report");
  html += "<p>" + HtmlEscaped(heading) + "</p>\n";
  html += "<h2 id=\"cases\">Cases</h2>\n<table class=\"cases\">\n";
  for (std::size_t r = 0; r < findings.cases.size(); ++r) {
    std::vector<std::string> classes(findings.cases[r].size());
    classes.back() = "name";  // the mistakes caught, a list
    std::string row = Row(findings.cases[r], r == 0 ? "th" : "td", classes);
    row.erase(row.size() - std::string("</tr>\n").size());
    row += r == 0
               ? "<th class=\"name\">values by length in bits</th>"
               : "<td class=\"name\">" +
                     Histogram(findings.cases[r][0], findings.lengths[r - 1]) +
                     "</td>";
    html += row + "</tr>\n";
  }
  html += "</table>\n<h2 id=\"mistakes\">Mistakes by cases</h2>\n";
  html += MistakesByCases(findings);
  html += "<h2 id=\"bounds\">Bounds reached</h2>\n<table class=\"bounds\">\n";
  html += Row({"bound", "from", "wanted", "found", "case", "reached"}, "th");
  for (const BoundRow& bound : findings.bounds) {
    const char* reach = ReachName(bound.reach);
    // Only a declared bound that no case reaches is a fault of the set.
    const char* shade =
        bound.reach == Reach::kNo && (bound.threshold || !bound.declared)
            ? ""
            : reach;
    html +=
        Row({bound.bound, bound.source, bound.wanted, bound.found,
             bound.case_number == 0 ? "-" : std::to_string(bound.case_number),
             reach},
            "td", {"", "name", "", "", "", shade});
  }
  html += "</table>\n";
  if (!warnings.empty()) {
    html += "<h2 id=\"warnings\">Warnings</h2>\n<ul>\n";
    for (const std::string& warning : warnings) {
      html += "<li>" + HtmlEscaped(warning) + "</li>\n";
    }
    html += "</ul>\n";
  }
  return html + kPageEnd;
}

std::string RunPage(const RunSettings& settings, const RunResults& results) {
  std::string html = PageStart("casegen --run");
  html +=
      "<h2 id=\"verdicts\">Solutions by cases</h2>\n<table "
      "class=\"verdicts\">\n<tr><th class=\"name\">solution</th>";
  for (std::int64_t number : results.cases) {
    html += "<th>" + std::to_string(number) + "</th>";
  }
  html +=
      "<th>verdict</th><th>slowest</th><th>on_case</th><th>expected</th>"
      "</tr>\n";
  char seconds[32];
  for (std::size_t s = 0; s < settings.solutions.size(); ++s) {
    const std::vector<CaseRun>& runs = results.runs[s];
    html += "<tr><td class=\"name\">" +
            HtmlEscaped(ShownCommand(settings.solutions[s].command)) + "</td>";
    std::size_t slowest = 0;
    for (std::size_t c = 0; c < runs.size(); ++c) {
      const char* verdict = VerdictName(runs[c].verdict);
      std::snprintf(seconds, sizeof seconds, "%.2f", runs[c].seconds);
      html += std::string("<td class=\"") + verdict + "\"" +
              (runs[c].detail.empty()
                   ? ""
                   : " title=\"" + HtmlEscaped(runs[c].detail) + "\"") +
              ">" + verdict + "<br>" + seconds + "</td>";
      if (runs[c].seconds > runs[slowest].seconds) slowest = c;
    }
    const Verdict verdict = VerdictOf(runs);
    const Verdict expected = settings.solutions[s].expected;
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  runs.empty() ? 0.0 : runs[slowest].seconds);
    html += std::string("<td class=\"") + VerdictName(verdict) + "\">" +
            VerdictName(verdict) + "</td><td>" + seconds + "</td><td>" +
            (runs.empty() ? std::string("-")
                          : std::to_string(results.cases[slowest])) +
            "</td><td class=\"" + (verdict == expected ? "yes" : "no") + "\">" +
            VerdictName(expected) + (verdict == expected ? "" : " (not met)") +
            "</td></tr>\n";
  }
  return html + "</table>\n" + kPageEnd;
}

Status ResolveHtmlFile(const std::string& file, std::string* path) {
#ifdef _WIN32
  const bool absolute = !file.empty() && (file[0] == '/' || file[0] == '\\' ||
                                          (file.size() > 1 && file[1] == ':'));
#else
  const bool absolute = !file.empty() && file[0] == '/';
#endif
  if (absolute) {
    *path = file;
    return Status();
  }
  platform::SysError error;
  if (!platform::CurrentDirectory(path, &error)) {
    return SystemFailure("cannot tell the current directory", error);
  }
  *path += "/" + file;
  return Status();
}

Status WriteHtmlFile(const std::string& path, const std::string& shown,
                     const std::string& page) {
  const std::string temp = path + ".casegen-html";
  platform::SysError error;
  if (platform::KindOf(temp.c_str()) != platform::FileKind::kAbsent &&
      !platform::Remove(temp.c_str(), &error)) {
    return SystemFailure("cannot remove " + shown +
                             ".casegen-html left by an interrupted report",
                         error);
  }
  platform::FileHandle file = platform::kNoFile;
  if (platform::CreateExclusive(temp.c_str(), &file, &error) !=
      platform::CreateResult::kCreated) {
    return SystemFailure("cannot write " + shown, error);
  }
  const bool written =
      platform::WriteAll(file, page.data(), page.size(), &error) &&
      platform::SyncFile(file, &error);
  platform::SysError close_error;
  const bool closed = platform::CloseFile(file, &close_error);
  Status status;
  if (!written || !closed) {
    status =
        SystemFailure("cannot write " + shown, written ? close_error : error);
  } else if (!platform::Rename(temp.c_str(), path.c_str(), &error)) {
    status = SystemFailure("cannot put " + shown + " in place", error);
  }
  if (!status.ok()) {
    platform::SysError ignored;
    platform::Remove(temp.c_str(), &ignored);
    return status;
  }
  // The new name on the disk too.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                             : path.substr(0, slash);
  if (!platform::SyncDirectory(directory.c_str(), &error)) {
    return SystemFailure("cannot write " + shown + " to the disk", error);
  }
  return Status();
}

}  // namespace casegen
