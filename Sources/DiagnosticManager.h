#pragma once

// A short, fixed run of internal checks whose steps go to the "diagnostics"
// log; the "--test" launch runs it. It never changes the user's settings: its
// scratch application state keeps its changes to itself.
class DiagnosticManager
{
public:
    DiagnosticManager() = delete;

    // Synchronous, on the main thread; never fails.
    static void runAllTests();

private:
    static void testDepthLevelLogic();
    static void testAdvisoryModeMapping();
    static void testConcurrencyStress();
    static void testKnowledgeBaseIntegrity();
};
