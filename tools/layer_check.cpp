// The app's layers point down only. Linking catches a call that runs up a
// layer, but not an include of a header with nothing to link, and a check that
// reads the sources can be fooled by the spelling (angle brackets, "../..", a
// header of another extension). This one reads what the compiler itself opened:
// ninja's record of every header each object depended on, each resolved to its
// real path and so to its layer, held against cmake/Layers.txt.
//
//   layer_check RULES SOURCE_DIR BUILD_DIR NINJA     asks ninja for the records
//   layer_check RULES SOURCE_DIR BUILD_DIR --deps F  reads them from a file (ninja -t deps)
//
// Exits 0 when every header reached lies in a layer its object may reach, 1 when
// one does not, 2 when the rules or the records cannot be read.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Allowed {
    std::string name;          // a target name prefix, or a folder of the build tree
    std::set<std::string> layers;
    bool everything = false;
    bool seen = false;
};

struct Rules {
    std::vector<std::pair<std::string, std::string>> folders;   // source folder, its layer
    std::vector<Allowed> targets;
    std::vector<Allowed> built;
};

bool readRules(const std::string& path, Rules& rules) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "layer_check: cannot read " << path << "\n";
        return false;
    }
    std::set<std::string> layers;
    std::map<std::string, std::string> owner;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string kind, name;
        if (!(words >> kind)) continue;
        if (!(words >> name)) {
            std::cerr << path << ":" << number << ": a name is missing\n";
            return false;
        }
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);
        if (kind == "layer") {
            layers.insert(name);
            for (const auto& folder : rest) {
                if (auto [it, fresh] = owner.emplace(folder, name); !fresh) {
                    std::cerr << path << ":" << number << ": " << folder << " is already in layer " << it->second << "\n";
                    return false;
                }
                rules.folders.emplace_back(folder, name);
            }
        } else if (kind == "target" || kind == "built") {
            Allowed a{name, {}, false, false};
            for (const auto& l : rest) {
                if (l == "*") {
                    a.everything = true;
                } else if (!layers.count(l)) {
                    std::cerr << path << ":" << number << ": no layer named " << l << "\n";
                    return false;
                } else {
                    a.layers.insert(l);
                }
            }
            (kind == "target" ? rules.targets : rules.built).push_back(std::move(a));
        } else {
            std::cerr << path << ":" << number << ": not understood: " << kind << "\n";
            return false;
        }
    }
    return true;
}

bool startsWithFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The layer a source path (relative to the source tree) belongs to, or "".
std::string layerOf(const Rules& rules, const std::string& rel) {
    for (const auto& [folder, layer] : rules.folders)
        if (startsWithFolder(rel, folder)) return layer;
    return {};
}

// What an object may reach: the rule of the folder it was built in, else that of
// its target (the longest name the target starts with), else nothing of the app.
Allowed* allowedFor(Rules& rules, const std::string& object, const std::string& target) {
    for (auto& b : rules.built)
        if (startsWithFolder(object, b.name)) return &b;
    Allowed* best = nullptr;
    for (auto& t : rules.targets)
        if (target.compare(0, t.name.size(), t.name) == 0 && (!best || t.name.size() > best->name.size())) best = &t;
    return best;
}

// "ios/CMakeFiles/dravo_common.dir/common/base/X.cpp.o" -> "dravo_common".
std::string targetOf(const std::string& object) {
    std::istringstream parts(object);
    for (std::string part; std::getline(parts, part, '/');)
        if (part.size() > 4 && part.compare(part.size() - 4, 4, ".dir") == 0) return part.substr(0, part.size() - 4);
    return {};
}

bool run(const std::string& command, std::string& text) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[1 << 16];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    return pclose(pipe) == 0;
}

// The records, and the outputs the build still has: ninja keeps the records of an
// object whose source was since removed until it compacts its log.
bool readRecords(const std::string& buildDir, const std::string& ninja, const std::string& depsFile, std::string& text,
                 std::set<std::string>& live) {
    if (!depsFile.empty()) {
        std::ifstream in(depsFile);
        if (!in) return false;
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
        return true;
    }
    const std::string ninjaIn = "\"" + ninja + "\" -C \"" + buildDir + "\" ";
    std::string targets;
    if (!run(ninjaIn + "-t targets all", targets) || !run(ninjaIn + "-t deps", text)) return false;
    std::istringstream lines(targets);
    for (std::string line; std::getline(lines, line);)
        if (auto colon = line.rfind(": "); colon != std::string::npos) live.insert(line.substr(0, colon));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && std::string(argv[4]) == "--deps")) {
        std::cerr << "usage: layer_check RULES SOURCE_DIR BUILD_DIR (NINJA | --deps FILE)\n";
        return 2;
    }
    Rules rules;
    if (!readRules(argv[1], rules)) return 2;
    const fs::path sourceDir = fs::weakly_canonical(argv[2]);
    const fs::path buildDir = fs::weakly_canonical(argv[3]);
    std::string text;
    std::set<std::string> live;   // empty: every record counts
    if (!readRecords(buildDir.string(), argc == 5 ? argv[4] : "", argc == 6 ? argv[5] : "", text, live)) {
        std::cerr << "layer_check: cannot read ninja's dependency records of " << buildDir.string() << "\n";
        return 2;
    }

    // Each (target, header) once, with the first object that reached it.
    std::map<std::pair<std::string, std::string>, std::string> problems;
    std::map<std::string, fs::path> resolved;   // headers repeat across objects: resolve each once
    std::istringstream lines(text);
    std::string line, object, target;
    Allowed* allowed = nullptr;
    size_t objects = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line[0] != ' ') {
            object = line.substr(0, line.find(": #deps"));
            target = live.empty() || live.count(object) ? targetOf(object) : std::string();
            allowed = target.empty() ? nullptr : allowedFor(rules, object, target);
            if (allowed) allowed->seen = true;
            if (!target.empty()) ++objects;
            continue;
        }
        if (target.empty() || (allowed && allowed->everything)) continue;
        std::string dep = line.substr(line.find_first_not_of(' '));
        auto [it, fresh] = resolved.try_emplace(dep);
        if (fresh) {
            std::error_code ec;
            fs::path p = fs::path(dep).is_absolute() ? fs::path(dep) : buildDir / dep;
            fs::path real = fs::weakly_canonical(p, ec);
            it->second = ec ? p.lexically_normal() : real;
        }
        const fs::path rel = it->second.lexically_relative(sourceDir);
        if (rel.empty() || *rel.begin() == "..") continue;   // outside the source tree
        const std::string layer = layerOf(rules, rel.generic_string());
        if (layer.empty() || (allowed && allowed->layers.count(layer))) continue;
        problems.try_emplace({target, rel.generic_string() + " (layer " + layer + ")"}, object);
    }

    int status = 0;
    if (objects == 0) {
        std::cerr << "layer_check: ninja holds no dependency records in " << buildDir.string() << ": build first\n";
        status = 2;
    }
    for (const auto& t : rules.targets) {
        if (!t.seen && live.size() && t.name.rfind("dravo_", 0) == 0) {   // every layer's library is built with the tests
            std::cerr << "layer_check: no object of " << t.name << " was recorded: build it first\n";
            status = 2;
        }
    }
    if (!problems.empty()) {
        std::cout << "Headers reached above their layer (see cmake/Layers.txt): " << problems.size() << "\n";
        for (const auto& [where, object] : problems)
            std::cout << "  " << where.first << " reaches " << where.second << "\n      from " << object << "\n";
        return 1;
    }
    if (status == 0) std::cout << "Every header the app's " << objects << " objects reached lies in a layer they may reach.\n";
    return status;
}
