// tavro-verb-index: turns the verb data of one language into the conjugation index the server
// maps at start. Exit codes: 0 written, 1 the data is unreadable or the index cannot be written,
// 2 bad command line.
//
// usage: tavro-verb-index LANGUAGE DATA.json INDEX
//   LANGUAGE  deu, fra, ita or spa (the format of DATA.json follows from it)

#include "verb_index.h"
#include "verb_tables.h"

#include <fstream>
#include <iostream>

using namespace tavro::server;

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: tavro-verb-index LANGUAGE DATA.json INDEX\n";
        return 2;
    }
    try {
        std::ifstream in(argv[2]);
        if (!in)
            throw std::runtime_error(std::string("cannot open ") + argv[2]);
        const std::vector<VerbTable> tables = verbTables(argv[1], Json::parse(in));
        VerbIndexWriter writer;
        for (const VerbTable &table : tables) {
            const std::uint32_t verb = writer.addVerb(table.infinitive, table.reply().dump());
            for (const auto &[form, rank] : table.forms)
                writer.addForm(verb, form, rank);
        }
        writer.write(argv[3]);
        const VerbIndex written(argv[3]);
        std::cout << "tavro-verb-index: " << argv[3] << ": " << written.verbCount() << " verbs, "
                  << written.formCount() << " forms, " << written.byteSize() / 1024 << " KiB\n";
    } catch (const std::invalid_argument &e) {
        std::cerr << "tavro-verb-index: " << e.what() << '\n';
        return 2;
    } catch (const std::exception &e) {
        std::cerr << "tavro-verb-index: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
