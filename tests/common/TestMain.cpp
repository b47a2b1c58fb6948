/*
 * Runs every test inside one QApplication, on the offscreen platform unless the environment
 * already names one, and gives GoogleTest the arguments Qt leaves behind.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
#ifdef ORV_SOURCE_DIR_DEFAULT
    // The overwrite flag of 0 leaves an ORV_SOURCE_DIR that is already set untouched.
    setenv("ORV_SOURCE_DIR", ORV_SOURCE_DIR_DEFAULT, 0);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvandel"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
