// Linked into parse children only. A sanitized build cannot limit a child's address space
// (AddressSanitizer reserves terabytes of it before main; see parse_child.cpp), so the
// sanitizer's allocator refuses what the limit would have refused, and a child that ends
// without tidying up reports no leaks.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=1024:hard_rss_limit_mb=1536:detect_leaks=0";
}
#endif
