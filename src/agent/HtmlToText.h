#pragma once

#include <QString>

namespace kiroa {

// The readable text of a web page. Same result as these regular-expression replacements, in
// order ("ci" = case-insensitive):
//   1. ci "<script[\s\S]*?</script>" -> " "      2. ci "<style[\s\S]*?</style>" -> " "
//   3. ci "<!--[\s\S]*?-->" -> " "
//   4. ci "</(p|div|br|li|h[1-6]|tr|section|article)>" -> "\n"
//   5. "<[^>]+>" -> " "
//   6. the entities &nbsp; &amp; &lt; &gt; &quot; &#39; &apos; -> their characters (once each)
//   7. "[ \t]+" -> " "      8. "\n[ \t]*\n[ \t]*\n+" -> "\n\n"      9. trim white space
// but in time linear in the page size: unclosed "<script" or "<!--" cost no backtracking.
QString htmlToText(const QString& html);

}  // namespace kiroa
