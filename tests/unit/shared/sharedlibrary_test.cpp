// The library the client and the network list editor share, linked alone:
// this suite links quillon_shared and nothing of the IRC engine, so a piece
// of the library that reaches into the engine fails to link here.

#include "common/codepage.h"
#include "core/stringcipher.h"
#include "netlist/networklistdocument.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(SharedLibrary, NetworkListWithACipheredPasswordSurvivesARoundTrip)
{
    const QString passphrase = DefaultCipherPassphrase();
    const QString cipher = EncryptNickServPass(QStringLiteral("пароль"), passphrase);
    const QByteArray file = EncodeWindows1251(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root><network name=\"сеть\" "
                       "nickservpass=\"%1\"><server name=\"irc.example.net\" port=\"6667\"/></network></root>")
            .arg(cipher));

    NetworkListDocument document;
    QString error;
    ASSERT_TRUE(document.Parse(file, &error)) << error.toStdString();
    ASSERT_NE(document.Root(), nullptr);
    const NetListElement* network = document.Root()->Child(0);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->AttributeValue(QStringLiteral("name")), QStringLiteral("сеть"));
    EXPECT_EQ(DecryptNickServPass(network->AttributeValue(QStringLiteral("nickservpass")), passphrase),
              QStringLiteral("пароль"));

    NetworkListDocument again;
    ASSERT_TRUE(again.Parse(document.ToBytes(), &error)) << error.toStdString();
    EXPECT_EQ(again.ToBytes(), document.ToBytes());
    EXPECT_EQ(LowerName(QStringLiteral("СЕТЬ")), QStringLiteral("сеть"));
}
