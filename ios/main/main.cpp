// The process entry: reads the settings file named on the command line (or by
// DRAVO_SETTINGS), then runs the application loop with the app delegate.
#include <cstdlib>
#include <string>

#include "app/AppConfig.h"
#include "app/AppDelegate.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    std::string settings;
    if (argc > 1) settings = argv[1];
    else if (const char* env = std::getenv("DRAVO_SETTINGS"); env && *env) settings = env;
    // Without settings the app still starts; the features that need a value report it missing.
    if (!settings.empty()) dravo::AppConfig::shared().loadFromFile(settings);
    return ui::ApplicationMain<dravo::AppDelegate>(argc, argv);
}
