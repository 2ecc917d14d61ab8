#include "shell/articles.h"

#include "content/spool.h"
#include "shell/velmar1.h"

namespace shell {

void Op_One() { content::SpoolItem(Main->T, "Op_One"); }
void Op_Two() { content::SpoolItem(Main->T, "Op_Two"); }
void Op_Five() { content::SpoolItem(Main->T, "Op_Five"); }
void Op_Four() { content::SpoolItem(Main->T, "Op_Four"); }
void Op_three() { content::SpoolItem(Main->T, "Op_three"); }
void Op_Six() { content::SpoolItem(Main->T, "Op_Six"); }
void HTMLADV() { content::SpoolItem(Main->T, "HTMLADV"); }

}  // namespace shell
