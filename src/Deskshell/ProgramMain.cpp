/*
 * Takes the process from its first step to its last. Web-engine subprocesses branch off first;
 * then the context is created and the instance lock tried. A second start waits behind a hidden
 * splash for the running instance, while the first shows its splash, brings up the web core and
 * the main form, and runs the loop. The file-level pointers link these steps, because window
 * callbacks and timers read them later, when the functions that filled them may have returned.
 */
#include "Deskshell/ProgramMain.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "Deskshell/AsyncRunner.h"
#include "Deskshell/CvAccountIntf.h"
#include "Deskshell/EmergencyTool.h"
#include "Deskshell/FrameworkClient.h"
#include "Deskshell/HostFolder.h"
#include "Deskshell/InstanceIdentity.h"
#include "Deskshell/InstanceWindowProc.h"
#include "Deskshell/MivoContext.h"
#include "Deskshell/ProtectedSettings.h"
#include "Deskshell/SoftReg.h"
#include "Deskshell/SplashForm.h"
#include "Deskshell/WexExtInterface.h"
#include "platform/CommandLine.h"
#include "platform/DebugOutput.h"
#include "platform/FileNames.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/Modules.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"
#include "shared/TextValues.h"

namespace {

// The start-up's process-wide pieces; they live until the process ends.
TMivoContext* gContext = nullptr;
TfrmSplashFrm* frmSplashFrm = nullptr;
ui::TTimer* gSplashTimer = nullptr;
TInstanceWindowProc* gInstanceProc = nullptr;
// Held at file level so that the lock outlives InitProgram, which takes it.
std::unique_ptr<platform::NamedMutex> gInstanceLock;
int gInstanceWaitMs = 10000;

// The process ends here without freeing anything: the framework's threads may still run.
[[noreturn]] void EndProcess(int code) {
    // _exit skips the flushing of stdio buffers along with destructors and exit handlers, so
    // pending output is written here first.
    std::fflush(nullptr);
    ::_exit(code);
}

void CloseSplashWindow() {
    // The global is cleared before Close, so a repeated or nested call finds null and returns; the
    // form frees itself on closing when it is not the main form, and the pointer must not outlast
    // it.
    if (!frmSplashFrm) return;
    TfrmSplashFrm* splash = frmSplashFrm;
    frmSplashFrm = nullptr;
    splash->Close();
}

}  // namespace

bool InitProgram(TMivoContext& context) {
    context.bIsRunInQVZ = RunModeQvzRequested(platform::ProcessArguments());
    if (context.bIsRunInQVZ) CallWexInsertUpdateEvent();

    const std::string folder = HostProgramFolder();
    const std::string manifest = context.MainFest();
    context.AppID = AppIdOf(manifest, folder);
    const std::string instanceName = InstanceNameOf(manifest, folder);
    gInstanceWaitMs = InstanceWaitMsOf(manifest);

    const platform::HWND appWindow = ui::Application().AppHandle();
    gInstanceProc = new TInstanceWindowProc(appWindow, platform::RegisterWindowMessage(instanceName));
    // The callbacks read gContext when they run and do not capture it: ProgramMain deletes a
    // second start's context and nulls the pointer, and from then on they answer 0.
    gInstanceProc->ContextWindow = [] { return gContext ? gContext->Handle() : 0; };
    gInstanceProc->MainWindow = [] {
        ui::TForm* main = ui::Application().MainForm();
        // In a second start the splash is the main form, so it is passed over here. The fallback
        // is the handle that ProgramMain stores from InitMainForm.
        if (main && main != frmSplashFrm && main->HandleAllocated()) return main->Handle();
        return gContext ? gContext->MainFormHD : 0;
    };
    // Installed before the broadcast below, so that an answer to this window already finds its
    // handler.
    gInstanceProc->Install();

    bool first = true;
    gInstanceLock = TryTakeInstanceLock(instanceName, first);
    if (!first) {
        platform::UINT recipients = platform::BSM_APPLICATIONS;
        // Posted, so this start does not wait for the recipients, and its own task is left out.
        // The window handle travels as the last parameter to tell the receiver who asked.
        platform::BroadcastSystemMessage(platform::BSF_POSTMESSAGE | platform::BSF_IGNORECURRENTTASK, &recipients,
                                         gInstanceProc->InstanceMessage(), TInstanceWindowProc::kRequestRestore,
                                         static_cast<platform::LPARAM>(appWindow));
    }

    if (platform::FileExists(CvAccountLibraryFile())) {
        context.InitAllModules();
        AsyncRunner();
    }
    return first;
}

int SplashWaitMs() {
    std::optional<std::int32_t> ms = TextToInt32(HostSetting("DyncConfig", "DyncParams", "splashWait", "1001"));
    // A negative number passes through unchanged; SetCheckFlashTime treats it like 0 and makes no
    // timer.
    return ms ? *ms : 0;
}

void SetCheckFlashTime(TMivoContext& context) {
    const int ms = SplashWaitMs();
    if (ms <= 0) return;
    gSplashTimer = new ui::TTimer(nullptr);
    // Kept off until interval and handler are in place. The handler switches it off again before
    // EndSplash, which makes it fire once. It holds the context by reference, so the context must
    // outlive it.
    gSplashTimer->SetEnabled(false);
    gSplashTimer->SetInterval(static_cast<unsigned>(ms));
    gSplashTimer->OnTimer = [&context](ui::TComponent*) {
        gSplashTimer->SetEnabled(false);
        context.EndSplash();
    };
    gSplashTimer->SetEnabled(true);
}

void InitFinished(TMivoContext& context) {
    context.popFormUrl = FrameworkClient().GetControlParams("Portico", "System", "PopForm", "");
}

int ProgramMain() {
    ui::TApplication& app = ui::Application();
    THostcore& hostcore = FrameworkClient();
    hostcore.SetApplicationWindow(app.AppHandle());

    // The web engine starts this same program for its helper processes. They must leave here,
    // before the instance lock, or they would be taken for second starts.
    if (hostcore.isCefSubProc()) {
        hostcore.InitWebCore("", true, true);
        EndProcess(0);
    }

    const std::string folder = HostProgramFolder();
    StartEmergencyTool(folder);

    try {
        gContext = new TMivoContext(app.AppHandle());
    } catch (const std::exception& e) {
        platform::ShowMessageBox(e.what(), platform::MapFileName("Deskshell.exe"), platform::MB_ICONERROR);
        EndProcess(1);
    }

    if (!InitProgram(*gContext)) {
        delete gContext;
        gContext = nullptr;
        app.ShowMainForm = false;
        frmSplashFrm = app.CreateForm<TfrmSplashFrm>(folder);
        // The splash serves as main form only to give the loop a window to run with; ShowMainForm,
        // switched off above, keeps it hidden.
        app.SetMainForm(frmSplashFrm);
        // No answer in time: give up instead of staying hidden for ever.
        auto* giveUp = new ui::TTimer(nullptr);
        // InitProgram has by now replaced the initial 10000 with the wait read from the manifest.
        giveUp->SetInterval(static_cast<unsigned>(gInstanceWaitMs));
        giveUp->OnTimer = [](ui::TComponent*) {
            platform::OutputDebugString("the running instance did not answer");
            EndProcess(1);
        };
        hostcore.AppRun();
        EndProcess(1);
    }

    frmSplashFrm = new TfrmSplashFrm(nullptr, folder);
    gContext->CloseSplash = CloseSplashWindow;
    frmSplashFrm->Show();
    // The loop starts only with AppRun, so the waiting messages are handled here, before the
    // start-up steps below hold up this thread.
    app.ProcessMessages();

    hostcore.InitWebCore(gContext->MainFest(), false, true);
    CheckSoftReg(platform::ProgramPath());
    bool updated = false;
    // A failed update does not stop the start: an exception leaves updated false, and both
    // outcomes end in log lines.
    try {
        updated = hostcore.UpdateApp("", -1);
    } catch (const std::exception& e) {
        QuietLog("%s", e.what());
    }
    if (!updated) QuietLog("升级未能成功！");
    // Registered before the main form is made, so that what the form loads can find the object by
    // this name.
    hostcore.AppContext().RegContext("MivoContext", gContext);
    gContext->MainFormHD = hostcore.InitMainForm(false, gContext, gContext->MainFormEvent(), "");
    // Comes after MainFormHD is stored, since the MainWindow callback may have to answer with that
    // handle.
    gInstanceProc->MainWindowReady();
    SetCheckFlashTime(*gContext);
    InitFinished(*gContext);
    hostcore.AppRun();
    StopAsyncRunner();
    EndProcess(0);
}
