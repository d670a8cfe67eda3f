// The process entry: the app with its text console (DravoMain.h).
#include <iostream>

#include "foundation/Singletons.h"
#include "main/DravoMain.h"

int main(int argc, char** argv) {
    const int code = dravo::console::runDravo(argc, argv, std::cout, std::cerr);
    // Screens still up when a walk stops early are released here, while every
    // shared instance their teardown reaches for still exists; left to the
    // static destructors, they would go after the newer ones they use.
    fnd::Singletons::resetAll();
    return code;
}
