// The process entry: the app with its text console (DravoMain.h).
#include <iostream>

#include "main/DravoMain.h"

int main(int argc, char** argv) { return dravo::console::runDravo(argc, argv, std::cout, std::cerr); }
