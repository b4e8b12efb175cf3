// BatchServer: the built trovsrs on loopback, prepared for batch searches — its batch task limit, an
// optional report database, one search command — with its account logged in and a password file that
// trovix reads.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/ServerProcess.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace batch_server {

// Replaces the command's rules by those of an XML text.
inline int SetRules(ZOT_SearchCommand* command, const char* rules) {
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    std::string text = rules;
    if (!parser.LoadXmlText(text.data(), text.size(), &file, nullptr)) return 0;
    command->GetSearchRules()->ClearAll();
    return command->GetSearchRules()->ImportXml(file.GetRoot());
}

// One built server on loopback with its account logged in, holding one search command (name and XML
// rules); with a database the server's user configuration names it and the command stores every report
// with results in it.
class BatchServer {
public:
    BatchServer(const std::string& program, std::string command, std::string rules)
        : m_process(program), m_command(std::move(command)), m_rules(std::move(rules)) {}

    // false with Failure() saying why.
    bool Start(const std::string& database, const std::string& prefix, uint32_t maxBatchTasks) {
        if (!prefix.empty()) m_process.AddArgs({"-sql_table_prefix", prefix});
        {
            std::vector<std::string> words = {"trovsrs"};
            for (const std::string& word : m_process.Args())
                words.push_back(word);
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            ZOT_SearchCtrl local;
            uint32_t code = 0;
            if (!local.Init(static_cast<int>(argv.size()), argv.data(), &code))
                return Fail("controller init");
            ZOT_SearchConfigUser* config = local.GetUserConfig();
            {
                ZOT_MutexLock owner(*config->GetMutex());
                config->SetMaxBatchTasks(maxBatchTasks);
                if (!database.empty()) {
                    config->SetEnableOdbc(1);
                    config->SetOdbcDataSource(database.c_str());
                }
                m_account = config->GetServerUserName();
            }
            uint32_t error = 0;
            if (!config->SaveConfig(&error)) return Fail("save configuration");
        }
        if (!m_process.Start()) return Fail("start");
        m_admin = m_process.Login(m_account.c_str(), m_process.FirstStartPassword().c_str());
        if (!m_admin) return Fail("login");
        uint32_t id = 0xFFFFFFFF;
        if (!m_admin->AddCommand(m_command.c_str(), &id)) return Fail("add command");
        ZOT_SearchCommand command(nullptr);
        if (!m_admin->GetCommand(id, &command) || !SetRules(&command, m_rules.c_str()))
            return Fail("command rules");
        command.SetDirScanThreads(2);
        if (!database.empty()) {
            ZOT_SearchAction* action = nullptr;
            if (!command.GetActionList()->AddAction(&action)) return Fail("action");
            action->SetActionType(ZOT_ACTION_REPORT_SQL);
            action->SetTriggerMode(ZOT_TRIGGER_RESULT_COUNT);
            action->SetActionOperator(ZOT_TRIGGER_GREATER);
            action->SetActionTrigger(0);
            action->SetEnable(1);
        }
        if (!m_admin->SetCommand(id, &command)) return Fail("set command");
        m_passwordFile = m_process.Root() + "/trovix-password";
        std::ofstream(m_passwordFile) << m_process.FirstStartPassword() << "\n";
        chmod(m_passwordFile.c_str(), 0600);
        return true;
    }

    // The words that take trovix to this server.
    [[nodiscard]] std::vector<std::string> Login() const {
        return {"-host", "127.0.0.1", "-port",          std::to_string(m_process.GetPort()),
                "-user", m_account,   "-password_file", m_passwordFile};
    }
    ZOT_SearchInterface* Admin() { return m_admin.get(); }
    // After the process was started again (Process().Start()): the account logged in anew.
    bool Reconnect() {
        m_admin = m_process.Login(m_account.c_str(), m_process.FirstStartPassword().c_str());
        return m_admin != nullptr || Fail("login after the restart");
    }
    server_process::ServerProcess& Process() { return m_process; }
    [[nodiscard]] const std::string& Failure() const { return m_failure; }

    // Neither a batch command nor a batch task's temporary command nor a search task is left.
    void ExpectNothingLeft() {
        ZOT_ConfigObj* index = nullptr;
        ASSERT_EQ(m_admin->GetBatchCommandsIndex(&index), 1);
        std::unique_ptr<ZOT_ConfigObj> owned(index);
        EXPECT_EQ(owned->GetFieldCount(), 0u);
        ZOT_List<uint32_t> commands;
        ASSERT_EQ(m_admin->GetCommandInfoList(&commands), 1);
        std::vector<std::string> names;
        for (auto* item = commands.GetHead(); item; item = item->GetNext())
            names.emplace_back(item->GetName());
        EXPECT_EQ(names, std::vector<std::string>{m_command});
        ZOT_ConfigObj *server = nullptr, *status = nullptr, *monitors = nullptr;
        ASSERT_EQ(m_admin->GetStatusEx(&server, &status, &monitors), 1);
        std::unique_ptr<ZOT_ConfigObj> a(server), b(status), c(monitors);
        uint32_t tasks = 99;
        server->GetField("TaskCount", &tasks);
        EXPECT_EQ(tasks, 0u);
    }

private:
    bool Fail(const std::string& what) {
        m_failure = what + "\n" + m_process.Output();
        return false;
    }

    server_process::ServerProcess m_process;
    std::string m_command;
    std::string m_rules;
    std::unique_ptr<ZOT_SearchInterface> m_admin;
    std::string m_account;
    std::string m_passwordFile;
    std::string m_failure;
};

} // namespace batch_server
