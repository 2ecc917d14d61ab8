#include "shell/articles.h"

#include "content/spool.h"
#include "shell/velmar1.h"

namespace shell {

void Op_One() { content::spool_item(Main->T, "Op_One"); }
void Op_Two() { content::spool_item(Main->T, "Op_Two"); }
void Op_Five() { content::spool_item(Main->T, "Op_Five"); }
void Op_Four() { content::spool_item(Main->T, "Op_Four"); }
void Op_three() { content::spool_item(Main->T, "Op_three"); }
void Op_Six() { content::spool_item(Main->T, "Op_Six"); }
void HTMLADV() { content::spool_item(Main->T, "HTMLADV"); }

}  // namespace shell
