#include "host/base/formats/search_index.h"

#include <cstdio>

namespace host {

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || c == '<') {
      // Control characters, and "<" so that no "</script>" can end a script.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string search_index_script(const std::vector<SearchEntry>& entries) {
  std::string out = "// The items' lines for the search page (search.js).\nVELMAR_SEARCH = [\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const SearchEntry& e = entries[i];
    out +=
        "{\"page\":" + json_string(e.page) + ",\"title\":" + json_string(e.title) + ",\"lines\":[";
    if (e.rows) {
      const std::string text = utf8_text(*e.rows);
      size_t from = 0;
      for (size_t n = 0; from < text.size(); ++n) {
        const size_t end = text.find('\n', from);
        out += (n ? "," : "") + json_string(text.substr(from, end - from));
        from = end + 1;
      }
    }
    out += i + 1 < entries.size() ? "]},\n" : "]}\n";
  }
  return out + "];\n";
}

std::string search_script() {
  return R"js(// The search page: every line of every item that holds all the words of
// the query, each linking to its line on the item's page.
"use strict";
(function () {
  const form = document.getElementById("search");
  const box = document.getElementById("q");
  const list = document.getElementById("hits");
  const status = document.getElementById("status");
  const kMostHits = 200;

  function words(text) {
    return text.toLocaleLowerCase().split(/\s+/).filter((w) => w.length > 0);
  }

  function show(query) {
    list.replaceChildren();
    const wanted = words(query);
    if (wanted.length === 0) {
      status.textContent = "";
      return;
    }
    let hits = 0;
    for (const item of VELMAR_SEARCH) {
      item.lines.forEach((line, i) => {
        const folded = line.toLocaleLowerCase();
        if (!wanted.every((w) => folded.includes(w))) return;
        if (++hits > kMostHits) return;
        const li = document.createElement("li");
        const a = document.createElement("a");
        a.href = item.page + "#L" + (i + 1);
        a.textContent = item.title + ", line " + (i + 1);
        const text = document.createElement("code");
        text.textContent = line.trim();
        li.append(a, " ", text);
        list.append(li);
      });
    }
    status.textContent =
      hits === 0 ? "No line holds " + JSON.stringify(query) + "."
      : hits > kMostHits ? hits + " lines; the first " + kMostHits + " are shown."
      : hits === 1 ? "One line." : hits + " lines.";
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const address = new URL(location.href);
    address.searchParams.set("q", box.value);
    history.replaceState(null, "", address);
    show(box.value);
  });
  const asked = new URL(location.href).searchParams.get("q");
  if (asked) {
    box.value = asked;
    show(asked);
  }
})();
)js";
}

}  // namespace host
