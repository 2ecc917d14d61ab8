#include "catalogue.h"

#include <array>

namespace mkitems {
namespace {

using F = Form;
using S = SignOff;
using X = Special;

constexpr std::array<CatalogueEntry, 22> kCatalogue = {{
    {"Op_One", " Introduction ", "op_one.txt", F::kArticle, S::kTwoLine, X::kNone, {95, 10, 79, 5987}},
    {"Op_Two", " A word from Morvith ", "op_two.txt", F::kArticle, S::kTwoLine, X::kNone, {59, 11, 80, 3450}},
    {"Op_Five", " A word from Jad Rue ", "op_five.txt", F::kArticle, S::kOneLine, X::kNone, {36, 9, 78, 1858}},
    {"Op_Four", " Quake Review ", "op_four.txt", F::kArticle, S::kNone, X::kRatings, {77, 17, 78, 3995}},
    {"Disclaimer", " Disclaimer ", "disclaimer.txt", F::kPlain, S::kNone, X::kNone, {23, 4, 72, 1169}},
    {"Op_three", " Pascal Tutorial ", "op_three.txt", F::kArticle, S::kTwoLine, X::kColourChart, {168, 28, 80, 9781}},
    {"Op_Six", " HTML 101 Tutorial ", "op_six.txt", F::kArticle, S::kNone, X::kWhiteLines, {100, 32, 78, 4573}},
    {"HTMLADV", " HTML Advanced ", "htmladv.txt", F::kArticle, S::kOneLine, X::kUncodedBody, {91, 17, 78, 3421}},
    {"Acidic", " ACIDIC  .NFO ", "acidic.txt", F::kPlain, S::kNone, X::kNone, {61, 4, 78, 4341}, "ACiDiC"},
    {"Dynamix", " DYNAMIX .NFO ", "dynamix.txt", F::kPlain, S::kNone, X::kNone, {96, 7, 79, 7127}, "Dynamix"},
    {"Empire", " EMPIRE  .NFO ", "empire.txt", F::kPlain, S::kNone, X::kNone, {119, 13, 80, 8193}, "Empire"},
    {"Fate96", " FATE96  .NFO ", "fate96.txt", F::kPlain, S::kNone, X::kNone, {124, 7, 78, 8535}, "Fate96"},
    {"FBI", " FBI     .NFO ", "fbi.txt", F::kPlain, S::kNone, X::kNone, {129, 6, 78, 9506}, "FBI"},
    {"HYBRID", " HYBRID  .NFO ", "hybrid.txt", F::kPlain, S::kNone, X::kNone, {96, 7, 79, 6998}, "Hybrid"},
    {"DORVA", " DORVA   .NFO ", "dorva.txt", F::kPlain, S::kNone, X::kNone, {76, 1, 80, 5883}, "Dorva"},
    {"Motiv8", " MOTIV8  .NFO ", "motiv8.txt", F::kPlain, S::kNone, X::kNone, {169, 22, 78, 10888}, "Motiv8"},
    {"NZPD", " NZPD    .NFO ", "nzpd.txt", F::kPlain, S::kNone, X::kNone, {52, 14, 78, 2603}, "NZPD"},
    {"PRESTIGE", " PRESTIGE.NFO ", "prestige.txt", F::kPlain, S::kNone, X::kNone, {95, 14, 79, 6372}, "Prestige"},
    {"Razor", " RAZORCD .NFO ", "razor.txt", F::kPlain, S::kNone, X::kNone, {266, 3, 79, 21090}, "Razor"},
    {"RISC", " RISC    .NFO ", "risc.txt", F::kPlain, S::kNone, X::kNone, {103, 29, 79, 5404}, "RiSC"},
    {"ROR", " ROR96   .NFO ", "ror.txt", F::kPlain, S::kNone, X::kNone, {146, 4, 77, 10865}, "ROR96"},
    {"TDUJAM", " TDU-JAM!.NFO ", "tdujam.txt", F::kPlain, S::kNone, X::kNone, {134, 27, 79, 8107}, "TDU-JAM!"},
}};

}  // namespace

std::span<const CatalogueEntry> catalogue() { return kCatalogue; }

}  // namespace mkitems
