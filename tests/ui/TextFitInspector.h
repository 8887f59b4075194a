#pragma once

#include <QStringList>

class QQuickItem;

namespace velmora::test {

// Walks a laid-out view for texts that do not fit, as a longer translation makes them: every Text
// (Label, a control's label, a placeholder) that is shown, that is not eliding and whose text is
// wider or taller than its box, or that must break a word in two to fit; shown text that runs out
// of the view; and two shown texts drawn over each other. A text counts where its letters are (its content, placed by its alignment and padding),
// and only as far as the items that clip it let it show.
class TextFitInspector
{
public:
    // One line per fault, naming the text and its place in the view ("" when all is well).
    static QStringList problems(QQuickItem *view);
};

} // namespace velmora::test
