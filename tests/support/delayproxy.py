#!/usr/bin/python3
"""A TCP proxy on loopback that holds every byte for a fixed time in each direction: a
slow link (round trip = twice the delay) for transfer benchmarks, where no netem exists.
Bandwidth is not limited; each direction keeps its order.

Usage: delayproxy.py LISTEN_PORT TARGET_PORT DELAY_MS
Prints "ready PORT" once listening (LISTEN_PORT 0 takes a free port).
"""
import asyncio
import socket
import sys

CHUNK = 256 * 1024
QUEUE_BYTES = 64 * 1024 * 1024  # reading pauses beyond this much data in flight


async def pump(reader, writer, delay):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()
    held = asyncio.Semaphore(QUEUE_BYTES // CHUNK)

    async def receive():
        while True:
            await held.acquire()
            data = await reader.read(CHUNK)
            queue.put_nowait((loop.time() + delay, data))
            if not data:
                return

    async def send():
        try:
            while True:
                due, data = await queue.get()
                held.release()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass

    receiver = asyncio.ensure_future(receive())
    try:
        await send()
    finally:
        receiver.cancel()


def no_delay(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def serve(listen_port, target_port, delay):
    async def on_client(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        no_delay(client_writer)
        no_delay(server_writer)
        try:
            await asyncio.gather(pump(client_reader, server_writer, delay),
                                 pump(server_reader, client_writer, delay))
        except (ConnectionError, OSError):
            pass
        finally:
            client_writer.close()
            server_writer.close()

    server = await asyncio.start_server(on_client, "127.0.0.1", listen_port)
    print("ready", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    asyncio.run(serve(int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]) / 1000.0))
