// SPDX-License-Identifier: GPL-3.0-or-later
/* Stand-ins for the speech library file, for the loader tests. STUB_MARK is what QTTSInit
   gives, so a test can tell which file was loaded; STUB_INIT_ONLY leaves out five exports,
   STUB_WITHOUT_FINI only the last. */
int QTTSInit(const char* config)
{
    (void)config;
    return STUB_MARK;
}

#ifndef STUB_INIT_ONLY
const char* QTTSSessionBegin(const char* params, int* status)
{
    (void)params;
    *status = 0;
    return "stub";
}
int QTTSTextPut(const char* id, const char* text, unsigned int length, const char* params)
{
    (void)id; (void)text; (void)length; (void)params;
    return 0;
}
const void* QTTSAudioGet(const char* id, unsigned int* length, int* status, int* error)
{
    (void)id;
    *length = 0;
    *status = 2;
    *error = 0;
    return 0;
}
int QTTSSessionEnd(const char* id, const char* hint)
{
    (void)id; (void)hint;
    return 0;
}
#ifndef STUB_WITHOUT_FINI
int QTTSFini(void)
{
    return 0;
}
#endif
#endif
