#pragma once
// The static search of the HTML edition: the items' text as one script of
// data (search-index.js, which sets `VELMAR_SEARCH`) and the small script
// of the search page (search.js) that looks a query up in it. No server
// takes part: both are plain files, and the page works from a folder on
// disk as well as from a web server.
//
// The data is one entry per item: its page ("items/NAME.html"), its title
// and its lines as UTF-8 text. A hit is a line that holds every word of
// the query (case folded); it links to the line on the item's page
// ("items/NAME.html#L12").

#include <string>
#include <vector>

#include "host/base/text/text_rows.h"

namespace host {

struct SearchEntry {
  std::string page;   // "items/razorcd.html"
  std::string title;  // "RAZORCD.NFO"
  const TextRows* rows = nullptr;
};

// search-index.js: `VELMAR_SEARCH = [{"page":...,"title":...,"lines":[...]}, ...];`
std::string search_index_script(const std::vector<SearchEntry>& entries);

// search.js: reads the query from the page's form (and from "?q=" in its
// address) and lists the hits under it.
std::string search_script();

// `text` as a JSON string, quotes included.
std::string json_string(const std::string& text);

}  // namespace host
