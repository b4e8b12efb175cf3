// ZOT_GuiLook: the look every GUI program of the product shares (style, scaling, tree selection).
#pragma once

class QApplication;

class ZOT_GuiLook {
public:
    // Before the QApplication exists: fractional high-DPI scale factors are passed through.
    static void BeforeApplication();
    // Fusion unless the desktop's platform theme brought a style of its own; freedesktop icon folders
    // in the icon theme search path.
    static void Apply(QApplication* app);
    // The selection look of tree views.
    static const char* GetTreeStyleSheet();
};
