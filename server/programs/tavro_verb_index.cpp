// tavro-verb-index: turns the verb data of one language into the conjugation index the server
// maps at start. Exit codes: 0 written, 1 the data is unreadable or the index cannot be written,
// 2 bad command line.
//
// usage: tavro-verb-index LANGUAGE DATA.json... INDEX
//   LANGUAGE  deu, fra, ita or spa (the format of DATA.json follows from it)
//   DATA.json one or more files; a verb already read from an earlier file is kept as it was

#include "language/verb_index.h"
#include "language/verb_tables.h"

#include <fstream>
#include <iostream>
#include <set>

using namespace tavro::server;

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::cerr << "usage: tavro-verb-index LANGUAGE DATA.json... INDEX\n";
        return 2;
    }
    const char *indexFile = argv[argc - 1];
    try {
        VerbIndexWriter writer;
        std::set<std::string> written;
        for (int file = 2; file < argc - 1; ++file) {
            std::ifstream in(argv[file]);
            if (!in)
                throw std::runtime_error(std::string("cannot open ") + argv[file]);
            for (const VerbTable &table : verbTables(argv[1], Json::parse(in))) {
                if (!written.insert(table.infinitive).second)
                    continue;
                const std::uint32_t verb = writer.addVerb(table.infinitive, table.reply().dump());
                for (const auto &[form, rank] : table.forms)
                    writer.addForm(verb, form, rank);
            }
        }
        writer.write(indexFile);
        const VerbIndex index(indexFile);
        std::cout << "tavro-verb-index: " << indexFile << ": " << index.verbCount() << " verbs, "
                  << index.formCount() << " forms, " << index.byteSize() / 1024 << " KiB\n";
    } catch (const std::invalid_argument &e) {
        std::cerr << "tavro-verb-index: " << e.what() << '\n';
        return 2;
    } catch (const std::exception &e) {
        std::cerr << "tavro-verb-index: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
