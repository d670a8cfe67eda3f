#pragma once
// Where the views an app component builds go (RootView is the one the app uses).
// The script builds a column of labels, buttons and text fields; each view has
// an id the runtime gives it, and a text: a label's text, a button's title, a
// text field's content. A text field is made with its placeholder.
#include <string>

namespace script {

enum class ScriptViewKind { Label, Button, TextField };

class ScriptViewHost {
public:
    virtual ~ScriptViewHost() = default;
    // Appends a view at the end of the column.
    virtual void addScriptView(long viewId, ScriptViewKind kind, const std::string& text) = 0;
    virtual std::string scriptText(long viewId) const = 0;
    virtual void setScriptText(long viewId, const std::string& text) = 0;
};

}  // namespace script
