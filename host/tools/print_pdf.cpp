// build/print_pdf RUNS.json OUT.pdf: the print runs (a JSON list of HTML
// documents) through the installed browser into one PDF, as Save as PDF
// makes it. build/print_pdf --join OUT.pdf A.pdf B.pdf...: the join alone.
// For benchmarks and checks by hand.
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "pdf/print_pdf.h"

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--join") {
        std::vector<std::string> parts(argv + 3, argv + argc);
        if (auto failed = host::join_pdf_runs(parts, argv[2])) {
            std::cerr << *failed << "\n";
            return 1;
        }
        return 0;
    }
    if (argc != 3) {
        std::cerr << "usage: print_pdf RUNS.json OUT.pdf | print_pdf --join OUT.pdf A.pdf B.pdf...\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> runs;
    try {
        runs = nlohmann::json::parse(text.str()).get<std::vector<std::string>>();
    } catch (const std::exception& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 2;
    }
    if (auto failed = host::print_runs_to_pdf(runs, argv[2])) {
        std::cerr << *failed << "\n";
        return 1;
    }
    return 0;
}
