/*
 * Writes an actor into a storage in a temporary folder, opens the folder again to find it there,
 * then changes the schema number through plain SQLite and expects the next opening to be refused.
 */
#include <SqliteStorage.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <support/TempDirectory.h>

using service::SqliteStorage;

TEST(SqliteStorage, KeepsItsRowsAcrossOpeningsAndRefusesAnotherSchemaVersion)
{
    support::TempDirectory folder;
    const std::string actor(32, 'a');
    {
        // The enclosing block drops this handle before the folder is opened again.
        auto storage = SqliteStorage::open(folder.string());
        ASSERT_TRUE(storage) << storage.error();
        ASSERT_TRUE((*storage)->addActor(actor, { 1, 2, 3 }, 1386000000123));
        EXPECT_FALSE((*storage)->addActor(actor, { 4 }, 1386000000124)) << "one id, two actors";
        EXPECT_EQ((*storage)->readBlob(*(*storage)->actorBlob(actor).value()).value(),
            (std::vector<uint8_t> { 1, 2, 3 }));
        EXPECT_FALSE((*storage)->readBlob("../service.db"));
    }
    {
        auto again = SqliteStorage::open(folder.string());
        ASSERT_TRUE(again) << again.error();
        EXPECT_TRUE((*again)->actorExists(actor).value());
        EXPECT_FALSE((*again)->actorExists(std::string(32, 'b')).value());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.file("service.db").c_str(), &db), SQLITE_OK);
    // SQLite gives user_version no meaning of its own; the number must differ from the storage's
    // and be quoted in its error.
    sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto refused = SqliteStorage::open(folder.string());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("schema version 7"), std::string::npos) << refused.error();
}
