// The issue's 22 items as the menus list them, with the figures every text
// must meet: Lines (empty ones included), Empty, Widest (screen columns with
// the colour codes taken out, "@@" counting one) and Bytes (the spool file:
// every line followed by CR LF).
#pragma once

#include <span>
#include <string_view>

namespace mkitems {

enum class Form {
  kPlain,    // disclaimer and information sheets: no title box, no colour codes
  kArticle,  // title box, colour codes from the article palette
};

enum class SignOff { kNone, kTwoLine, kOneLine };

// Rules that only one article follows.
enum class Special {
  kNone,
  kRatings,      // ends with a block of "label: NN%" lines
  kColourChart,  // holds the 9-row attribute chart and one "@97"
  kWhiteLines,   // every body line opens with "@0F" and closes with "@07"
  kUncodedBody,  // body lines carry no colour code at all
};

struct Figures {
  int lines;
  int empty;
  int widest;
  int bytes;
};

struct CatalogueEntry {
  std::string_view procedure;  // the item procedure's name
  std::string_view label;      // its menu label, spaces included
  std::string_view source;     // file name under assets/items/
  Form form;
  SignOff sign_off;
  Special special;
  Figures figures;
  std::string_view group = {};  // information sheets: the group the sheet is about
};

// All 22 items in catalogue order: main menu, tutorials, information sheets.
std::span<const CatalogueEntry> catalogue();

}  // namespace mkitems
