/*
 * Holds the Python program the bridge runs, as one raw string. It opens the database immutable in
 * Datasette with capped rows and query time and no downloads, writes one marked ready line, then
 * serves each JSON line read from standard input by calling Datasette's ASGI app once in its own
 * event loop. Each reply, or a 500 carrying the error's repr when a request fails, goes out as one
 * marked line of compact JSON with a Base64 body.
 */
#include "tools/datasette_script.h"

namespace fz {

// The compact separators put "body":" right after a comma, where answerFrom looks for it. The
// request path is unquoted for "path" while raw_path keeps it as sent; header names, values and
// the query pass as latin-1 bytes. receive hands over one empty body, then sleeps rather than
// report a disconnect while the app answers. Blank input lines are skipped. The app's output is
// not streamed: body chunks are joined and sent with the status in one line.
const char* const kDatasetteScript = R"PY(
import asyncio, base64, json, os, sys, urllib.parse

# Answers go to the real standard output, through a descriptor of their own; whatever else
# prints (Python or a library underneath) goes to standard error, so it never glues onto an
# answer.
answers = os.fdopen(os.dup(1), "wb")
os.dup2(2, 1)
sys.stdout = sys.stderr
MARK = b"\0FZ "


def say(obj):
    answers.write(MARK + json.dumps(obj, separators=(",", ":")).encode("utf-8") + b"\n")
    answers.flush()


def main():
    database, title, base = sys.argv[1], sys.argv[2], sys.argv[3]
    # The system's list of file types is outside what this program may read: the built-in
    # table serves Datasette's own files.
    import mimetypes
    mimetypes.knownfiles = []
    mimetypes.init()
    from datasette import hookimpl
    from datasette.app import Datasette
    from datasette.plugins import pm

    class MemoryTemp:
        # Nothing may be written beside the database: temporary tables live in memory.
        @staticmethod
        @hookimpl
        def prepare_connection(conn):
            conn.execute("PRAGMA temp_store = memory")

    pm.register(MemoryTemp, name="fizzmoot_memory_temp")
    ds = Datasette(
        immutables=[database],
        settings={
            "base_url": base,
            "num_sql_threads": 0,
            "sql_time_limit_ms": 3000,
            "max_returned_rows": 1000,
            "allow_download": False,
            "allow_csv_stream": False,
            "default_cache_ttl": 0,
        },
        metadata={"title": title},
    )
    app = ds.app()
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    loop.run_until_complete(ds.invoke_startup())
    say({"ready": True})

    async def answer(request):
        path = request["path"]
        scope = {
            "type": "http",
            "asgi": {"version": "3.0"},
            "http_version": "1.1",
            "scheme": "http",
            "method": request["method"],
            "path": urllib.parse.unquote(path),
            "raw_path": path.encode("latin-1"),
            "query_string": request.get("query", "").encode("latin-1"),
            "headers": [
                (name.lower().encode("latin-1"), value.encode("latin-1"))
                for name, value in request.get("headers") or []
            ],
            "client": ("127.0.0.1", 0),
            "server": ("localhost", 80),
            "root_path": "",
        }
        asked = False
        status = 500
        headers = []
        body = []

        async def receive():
            nonlocal asked
            if not asked:
                asked = True
                return {"type": "http.request", "body": b"", "more_body": False}
            await asyncio.sleep(3600)
            return {"type": "http.disconnect"}

        async def send(message):
            nonlocal status, headers
            if message["type"] == "http.response.start":
                status = message["status"]
                headers = [
                    [bytes(name).decode("latin-1"), bytes(value).decode("latin-1")]
                    for name, value in message.get("headers", [])
                ]
            elif message["type"] == "http.response.body":
                body.append(bytes(message.get("body", b"")))

        await app(scope, receive, send)
        return {
            "status": status,
            "headers": headers,
            "body": base64.b64encode(b"".join(body)).decode("ascii"),
        }

    for line in sys.stdin.buffer:
        if not line.strip():
            continue
        try:
            reply = loop.run_until_complete(answer(json.loads(line)))
        except Exception as error:
            reply = {
                "status": 500,
                "headers": [["content-type", "text/plain"]],
                "body": base64.b64encode(repr(error).encode("utf-8")).decode("ascii"),
            }
        say(reply)


main()
)PY";

}  // namespace fz
