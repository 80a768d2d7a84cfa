#include <QCoreApplication>
#include <QTextStream>

// The desktop window arrives with the shell; until then the program says what it is.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "Tavro " << QCoreApplication::applicationVersion()
                        << ": the desktop window is not built yet.\n";
    return 0;
}
