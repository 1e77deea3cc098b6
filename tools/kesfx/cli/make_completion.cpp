// Writes kesfx's bash completion from its template, with the words the
// option table gives: the commands, the options each command takes, which
// of them take a value and which a file's name.
// Usage: make_completion TEMPLATE OUTPUT
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/kesfx/cli/options.h"

namespace {

using namespace kesfx;

// Every `key` in `text` replaced by `value`; the template must hold one.
void replace(std::string& text, const std::string& key, const std::string& value)
{
    size_t at = text.find(key);
    if (at == std::string::npos) {
        fprintf(stderr, "make_completion: the template has no %s\n", key.c_str());
        exit(1);
    }
    for (; at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
}

std::string names(bool (*wanted)(const OptionSpec&), const char* separator)
{
    std::string out;
    std::string seen = " ";
    for (const OptionSpec& o : options())
        for (const char* n : {o.name, o.alias})
            if (n && wanted(o) && seen.find(std::string(" ") + n + " ") == std::string::npos) {
                out += (out.empty() ? "" : separator) + std::string(n);
                seen += std::string(n) + " ";
            }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make_completion TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();

    std::string words;
    for (const CommandSpec& c : commands())
        words += (words.empty() ? "" : " ") + std::string(c.name);
    replace(text, "@COMMAND_NAMES@", words);
    words += " --help --version";
    std::string cases;
    for (const CommandSpec& c : commands()) {
        std::string opts;
        for (const OptionSpec* o : options_of(c.bit))
            for (const char* n : {o->name, o->alias})
                if (n)
                    opts += (opts.empty() ? "" : " ") + std::string(n);
        cases += "    " + std::string(c.name) + ") options=\"" + opts + "\" ;;\n";
    }
    replace(text, "@COMMANDS@", words);
    replace(text, "@VALUED@", names([](const OptionSpec& o) { return o.value != nullptr; }, " "));
    replace(text, "@PATH_VALUED@", names([](const OptionSpec& o) { return o.value && o.path; }, " | "));
    replace(text, "@OTHER_VALUED@", names([](const OptionSpec& o) { return o.value && !o.path; }, " | "));
    replace(text, "@COMMAND_OPTIONS@", cases);

    std::ofstream out(argv[2]);
    out << text;
    out.close();
    if (!out) {
        fprintf(stderr, "make_completion: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
