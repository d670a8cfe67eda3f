#pragma once
// The root of the toolkit's objects (UIResponder): a class name with its
// superclasses, so that finders and appearance defaults can match by class.
//
// Every class declares itself with UI_CLASS("DesignName", Base) in its body;
// a class that does not keeps the name of its nearest declared base.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Object.h"

#define UI_CLASS(NAME, BASE)                                                         \
    static const char* staticClassName() { return NAME; }                            \
    static void appendStaticClassHierarchy(std::vector<std::string>& out) {          \
        BASE::appendStaticClassHierarchy(out);                                       \
        out.push_back(NAME);                                                         \
    }                                                                                \
    std::string className() const override { return NAME; }                          \
    void appendClassHierarchy(std::vector<std::string>& out) const override {        \
        BASE::appendClassHierarchy(out);                                             \
        out.push_back(NAME);                                                         \
    }

namespace ui {

class Responder : public fnd::Object {
public:
    static const char* staticClassName() { return "UIResponder"; }
    static void appendStaticClassHierarchy(std::vector<std::string>& out) {
        out.push_back("NSObject");
        out.push_back("UIResponder");
    }
    std::string className() const override { return "UIResponder"; }
    // Adds the names of this class and its superclasses, the root first.
    virtual void appendClassHierarchy(std::vector<std::string>& out) const {
        out.push_back("NSObject");
        out.push_back("UIResponder");
    }
    std::vector<std::string> classHierarchy() const {
        std::vector<std::string> out;
        appendClassHierarchy(out);
        return out;
    }
    // True when this object's class or one of its superclasses has that name.
    bool isKindOfClass(std::string_view name) const;
    bool isMemberOfClass(std::string_view name) const { return className() == name; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
};

}  // namespace ui
